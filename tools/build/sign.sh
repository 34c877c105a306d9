#!/usr/bin/env bash
# Signs a Windows executable in place with Authenticode and checks the signature.
#
# usage: sign.sh EXE FOLDER [CERT KEY [PASSWORD_FILE]]
# CERT and KEY are the publisher's certificate and private key (PEM or DER). Without them a
# self-signed test certificate is made once in FOLDER, good for checking the build but trusted
# by no one else.
set -euo pipefail
exe=$1 folder=$2 cert=${3:-} key=${4:-} password_file=${5:-}

mkdir -p "$folder"
ca=()
if [[ -z $cert ]]; then
  cert=$folder/test-cert.pem key=$folder/test-key.pem
  if [[ ! -f $cert || ! -f $key ]]; then
    (umask 077 && openssl req -x509 -newkey rsa:3072 -sha256 -nodes -days 3650 \
      -subj "/O=Valko/CN=Valko test code signing" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -keyout "$key.partial" -out "$cert" 2> /dev/null)
    mv "$key.partial" "$key"
  fi
  # The test certificate is its own authority.
  ca=(-CAfile "$cert")
fi
password=()
[[ -z $password_file ]] || password=(-readpass "$password_file")

# osslsigncode writes a file of its own, which must not exist yet.
scratch=$(mktemp -d "$folder/signing.XXXXXXXX")
trap 'rm -rf "$scratch"' EXIT
signed=$scratch/signed.exe
osslsigncode sign -certs "$cert" -key "$key" "${password[@]}" -h sha256 -n "Tovanel Setup" \
  -in "$exe" -out "$signed" > /dev/null
osslsigncode verify "${ca[@]}" -in "$signed" > "$folder/verify.log" 2>&1 \
  || { cat "$folder/verify.log" >&2; echo "sign.sh: the signature of $exe does not verify" >&2; exit 1; }
chmod --reference="$exe" "$signed"
mv "$signed" "$exe"
