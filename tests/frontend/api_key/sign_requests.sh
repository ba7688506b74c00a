#!/usr/bin/env bash
# Signs the sample requests of the API-key tests with the openssl command line,
# independently of the runtime's code, and writes one tab-separated row each:
# name, mode, method, target, date, configured id, id as sent, secret, body (hex), hash.
#   sign_requests.sh                                        every sample request
#   sign_requests.sh MODE METHOD TARGET DATE ID SECRET BODYHEX   one signature only
set -euo pipefail

bytes_of_hex() { printf "$(printf '%s' "$1" | sed 's/../\\x&/g')"; }
md5_hex() { openssl dgst -md5 | sed 's/^.*= //'; }

sign() {
  local name=$1 mode=$2 method=$3 target=$4 date=$5 configured=$6 sent=$7 secret=$8 body=$9
  local text key_digest body_digest=""
  key_digest=$(printf '%s' "$secret" | md5_hex)
  if [[ ${mode^^} == HJWS2 && -n $body ]]; then
    body_digest=$(bytes_of_hex "$body" | md5_hex)
  fi
  text="$method$target$date$sent$key_digest$body_digest"
  hash=$(printf '%s' "$text" | openssl dgst -sha256 -binary | openssl base64 -A)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
    "$name" "$mode" "$method" "$target" "$date" "$configured" "$sent" "$secret" "$body" "$hash"
}

if [ $# -eq 7 ]; then
  sign one "$1" "$2" "$3" "$4" "$5" "$5" "$6" "$7" | cut -f10
  exit 0
fi

id=AKIDq8Jm3VbV1n0cR2wYtE5uXo7sL4hGzPaK9fD6eW0=
secret='nN3b/Zx8+qTr5sKc1LmW0yHvJ2pG7aUe9dFo4iXtB6k='
sign hjws_get HJWS GET '/Calc/add/1/2?x=1&y=%41' '2026-12-27 10:00:00' "$id" "$id" "$secret" ""
sign hjws2_form HJWS2 POST /Calc/echo '2026-12-27 10:00:00' "$id" "$id" "$secret" 613d3126623d32
sign hjws2_lower_mode_binary_body hjws2 PUT /Calc/blob '2026-12-27 10:00:00' "$id" "$id" "$secret" 00ff0d0a80c3
sign hjws2_no_body HJWS2 GET /Calc/none '2026-12-27 10:00:00' "$id" "$id" "$secret" ""
sign hjws2_multipart HJWS2 POST /Calc/upload '2026-12-27 10:00:00' "$id" "$id" "$secret" 2d2d58795a0d0a436f6e74656e742d446973706f736974696f6e3a20666f726d2d646174613b206e616d653d2266223b2066696c656e616d653d22612e62696e220d0a0d0a00ff0d0a2d2d58795a2d2d0d0a
sign date_with_z HJWS GET /Calc/z '2026-02-28 23:59:59Z' "$id" "$id" "$secret" ""
sign date_without_zeros HJWS GET /Calc/short '2026-1-5 7:03:09' "$id" "$id" "$secret" ""
sign id_sent_in_other_case HJWS GET /Calc/case '2026-12-27 10:00:00' "$id" "${id,,}" "$secret" ""
sign secret_with_colons HJWS DELETE /Calc/item/7 '2026-12-27 10:00:00' short-id short-id 'a:b:c' ""
