#!/bin/sh
# Mails the staff's list a line for each verdict the desk keeps:
#   appgen --review --on-verdict "/bin/sh /usr/share/doc/appgen/examples/on-verdict-mail.sh staff@example.org" /var/lib/appgen
# The program holds no caller's address: this tells the staff, not the
# caller. The subject is fixed. The alias and the note are text that people
# typed, and the note comes as the staff gave it: each goes into the body
# alone, as data, on a line of its own that starts with blanks (so that no
# mail program takes it for a command), its control bytes removed. It needs
# a mail(1) that can send from this machine.
set -eu
to=${1:?usage: on-verdict-mail.sh ADDRESS}
clean() { printf '%s' "$1" | tr -d '\000-\037\177'; }
alias=$(clean "${APPGEN_ALIAS:-}")
note=$(clean "${APPGEN_NOTE:-}")
printf '%s, on a %s application from:\n\n    %s\n\nNote:\n\n    %s\n\nFile: %s\n' \
  "${APPGEN_VERDICT:-}" "${APPGEN_KIND:-}" "$alias" "$note" "${APPGEN_FILE:-}" |
  mail -s "KVR application verdict" "$to"
