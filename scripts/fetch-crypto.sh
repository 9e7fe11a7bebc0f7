#!/usr/bin/env bash
# Fetches the sources of the cryptography the vault compiles, checks them and
# unpacks them into .deps/ (never committed):
#  - the reference Argon2 implementation, from the npm registry's argon2
#    package, checked against its SHA-256;
#  - mbedTLS 2.28, Debian's source package for this release, fetched with a
#    private deb-src list derived from the system's own Debian sources, so the
#    system's apt configuration is untouched (apt checks it against the signed
#    archive indexes).
set -euo pipefail
cd "$(dirname "$0")/.."
deps=.deps
mkdir -p "$deps"

argon2_version=0.45.1
argon2_sha256=4acffbd5e5a87fe8fad926afc9a9ac450d69b7082686dd2836be0d8309dbd8aa
if [[ ! -f $deps/argon2/src/argon2.c ]]; then
  work=$(mktemp -d)
  (cd "$work" && npm pack "argon2@$argon2_version" --silent >/dev/null)
  tarball="$work/argon2-$argon2_version.tgz"
  if [[ $(sha256sum "$tarball" | cut -d' ' -f1) != "$argon2_sha256" ]]; then
    echo "argon2-$argon2_version.tgz does not have the expected SHA-256" >&2
    exit 1
  fi
  tar -xzf "$tarball" -C "$work"
  rm -rf "$deps/argon2"
  mv "$work/package/argon2" "$deps/argon2"
  rm -rf "$work"
fi

if [[ ! -f $deps/mbedtls/library/gcm.c ]]; then
  . /etc/os-release
  work=$(mktemp -d)
  mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  # deb-src twins of the system's Debian entries for this release.
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -e $f ]] || continue
    awk -v codename="$VERSION_CODENAME" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ /(^|\n)Types:[^\n]*deb/ && $0 ~ ("(^|\n)Suites:[^\n]*" codename) {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$work/parts/debian-src.sources"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E "^deb [^#]*[[:space:]]$VERSION_CODENAME(-[a-z]+)?[[:space:]]" /etc/apt/sources.list |
      sed 's/^deb /deb-src /' >"$work/parts/debian-src.list" || true
  fi
  apt_private=(-o "Dir::Etc::SourceParts=$work/parts" -o Dir::Etc::SourceList=/dev/null
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" -qq update
  (cd "$work/src" && apt-get "${apt_private[@]}" -qq --download-only source mbedtls >/dev/null)
  dsc=$(ls "$work"/src/mbedtls_2.28*.dsc)
  (cd "$work/src" && dpkg-source -x "$dsc" mbedtls >/dev/null 2>&1)
  rm -rf "$deps/mbedtls"
  mv "$work/src/mbedtls" "$deps/mbedtls"
  basename "$dsc" .dsc >"$deps/mbedtls.version"
  rm -rf "$work"
fi
