#!/bin/sh
# Posts to a chat web hook when a caller saves an application:
#   appgen --telnet --on-save "/bin/sh /usr/share/doc/appgen/examples/on-save-webhook.sh /etc/appgen/webhook.curl"
# The hook's address is a secret: it is kept in a curl config file readable
# by the door's user alone, holding one line, url = "https://...", and so is
# on no command line. The caller's alias is text a caller typed: jq puts it
# into the JSON as a string (--arg), and curl form-encodes the whole as the
# payload field (--data-urlencode), so that no byte of it is anything but data.
set -eu
config=${1:?usage: on-save-webhook.sh CURL-CONFIG}
jq -cn --arg alias "${APPGEN_ALIAS:-}" --arg kind "${APPGEN_KIND:-}" --arg node "${APPGEN_NODE:-}" \
  '{text: ("New " + $kind + " application from " + $alias + " on node " + $node)}' |
  curl --config "$config" --fail --silent --show-error --max-time 8 --data-urlencode payload@-
