#!/bin/sh
# Mails the staff when a caller saves an application:
#   appgen --telnet --on-save "/bin/sh /usr/share/doc/appgen/examples/on-save-mail.sh staff@example.org"
# The subject is fixed. The caller's alias is text a caller typed: it goes
# into the body alone, as data, on a line of its own that starts with blanks
# (so that no mail program takes it for a command), its control bytes
# removed. It needs a mail(1) that can send from this machine.
set -eu
to=${1:?usage: on-save-mail.sh ADDRESS}
alias=$(printf '%s' "${APPGEN_ALIAS:-}" | tr -d '\000-\037\177')
printf 'A caller saved a %s application:\n\n    %s\n\nFile: %s\nNode: %s\n\nappgen --review shows it.\n' \
  "${APPGEN_KIND:-}" "$alias" "${APPGEN_FILE:-}" "${APPGEN_NODE:-}" |
  mail -s "New KVR application" "$to"
