#!/usr/bin/env bash
# Signs a test installer with Authenticode for a test program that runs under
# Wine. Makes a throw-away code-signing certificate and key with openssl and, in
# one temporary folder, the installer unsigned.exe, signed.exe (signed with
# osslsigncode) and tampered.exe (signed.exe with one byte of its DOS stub text
# changed afterwards: still a program that runs, but its signature no longer
# matches). The folder is named to the program (in Wine's Z: form) in
# ORVEL_TEST_INSTALLERS and removed, key and certificate with it, at the end.
# Usage: with_signed_installers.sh <installer.exe> <command> [arguments...]
set -eu

installer=${1:?usage: $0 <installer.exe> <command> [arguments...]}
shift

folder=$(mktemp -d /tmp/orvel-signed-installers-XXXXXX)
trap 'rm -rf "$folder"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Orvel Test Signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$folder/signer.key" -out "$folder/signer.pem" 2> "$folder/openssl.log" ||
    { cat "$folder/openssl.log" >&2; exit 1; }

cp "$installer" "$folder/unsigned.exe"
osslsigncode sign -certs "$folder/signer.pem" -key "$folder/signer.key" -h sha256 \
    -in "$folder/unsigned.exe" -out "$folder/signed.exe" > /dev/null

python3 - "$folder/signed.exe" "$folder/tampered.exe" << 'PYTHON'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[data.index(b"DOS mode")] ^= 0x20
open(sys.argv[2], "wb").write(data)
PYTHON

rm "$folder/signer.key"
ORVEL_TEST_INSTALLERS="Z:$folder" "$@"
