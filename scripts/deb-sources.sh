# Debian source packages for the libraries we build ourselves (sourced by windows-deps.sh and
# release-deps.sh): a deb-src line of the same suite as the binaries, the packages downloaded
# once into a cache, and a cache folder named by their versions.
#
# The sourcing script sets `sudo_cmd`, `cache_root`, `sources` (package names in build order),
# `key` and `versions` (what else the folder depends on: its recipe, its compiler); after
# `deb_sources_resolve`, `key` is the folder's name, `versions` its VERSIONS file and
# `version[name]` each package's version.

deb_sources_setup() { # $1: whether apt must be updated anyway (packages are to be installed)
  # A file of its own, which harms nothing when left.
  local deb_src=/etc/apt/sources.list.d/tovanel-deb-src.sources
  if [[ ! -f $deb_src ]]; then
    "${sudo_cmd[@]}" tee "$deb_src" > /dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    "${sudo_cmd[@]}" apt-get update -qq
  elif [[ $1 == yes ]]; then
    "${sudo_cmd[@]}" apt-get update -qq
  fi
}

declare -A version
deb_sources_resolve() {
  # A mirror may list a version it no longer has: the newest one it gives wins.
  sources_dir=$cache_root/sources
  "${sudo_cmd[@]}" mkdir -p "$sources_dir"
  local s v plain
  for s in "${sources[@]}"; do
    version[$s]=""
    for v in $(apt-cache showsrc --only-source "$s" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -Vru); do
      plain=${v#*:}
      if ls "$sources_dir/${s}_${plain}.dsc" > /dev/null 2>&1 \
         || (cd "$sources_dir" && apt-get source -qq --download-only "$s=$v" > /dev/null 2>&1); then
        version[$s]=$v
        break
      fi
    done
    [[ -n ${version[$s]} ]] || { echo "$(basename "$0"): no source package $s could be fetched" >&2; exit 1; }
    key+="${s}_${version[$s]}-"
    versions+=$'\n'"$s ${version[$s]}"
  done
  # A folder name has a length limit that the versions pass: the folder is named by their
  # hash, and holds them in VERSIONS.
  key=$(printf '%s' "${key%-}" | sha256sum | cut -c1-16)
}

# The cache folder `prefix`: when it is complete, prints it and ends the script. Else makes a
# work folder `work` (removed at exit) and `out`, the folder being filled ($prefix.partial,
# where a run that failed half-way left what it had finished).
deb_sources_begin() { # $1: the work folder's name
  prefix=$cache_root/$key
  if [[ -f $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
  fi
  "${sudo_cmd[@]}" mkdir -p "$cache_root"
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXXXX")
  trap 'rm -rf "$work"' EXIT
  out=$prefix.partial
  mkdir -p "$out"/{include,lib}
}

# Only a complete build becomes the cache; prints it.
deb_sources_finish() {
  printf '%s\n' "$versions" > "$out/VERSIONS"
  touch "$out/.complete"
  "${sudo_cmd[@]}" rm -rf "$prefix"
  mv "$out" "$prefix"
  echo "$(basename "$0"): built in $((SECONDS - start)) s" >&2
  echo "$prefix"
}

fetch() { # the unpacked source folder of a package at the version of the key, Debian's patches applied
  local name=$1 plain=${version[$1]#*:}
  dpkg-source -x "$sources_dir/${name}_${plain}.dsc" "$work/$name" > /dev/null 2>&1
  echo "$work/$name"
}
