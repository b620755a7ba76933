#!/bin/sh
# Runs a command where every name lookup goes to 127.0.0.1:53 (for the command
# to answer, or not) and no other network is reachable: in user, network and
# mount namespaces of its own, with the loopback interface up and a resolver
# configuration of its own bound over /etc/resolv.conf. Nothing outside sees it.
set -eu

if [ "${VONTA_SILENT_NAME_SERVER_NAMESPACE:-}" != 1 ]; then
    exec unshare --user --map-root-user --net --mount \
        env VONTA_SILENT_NAME_SERVER_NAMESPACE=1 sh "$0" "$@"
fi

ip link set lo up
config=$(mktemp)
trap 'rm -f "$config"' EXIT
printf 'nameserver 127.0.0.1\n' > "$config"
mount --bind "$config" /etc/resolv.conf
"$@"
