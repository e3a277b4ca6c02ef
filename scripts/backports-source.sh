# shellcheck shell=bash
# The backports suite of the machine's own release, on the machine's own
# Debian mirror. Both come from the machine, never from this project: a
# machine behind its own mirror or proxy must get a source it can reach, and
# a later release its own suite. Sourced by scripts/setup.sh; root is "" for
# the machine itself and a fixture directory in
# tests/setup/backports_source_test.sh.

# release_codename ROOT: VERSION_CODENAME from ROOT/etc/os-release.
release_codename() {
  local codename
  codename="$(awk -F= '$1 == "VERSION_CODENAME" { gsub(/["'\'']/, "", $2); print $2; exit }' \
    "$1/etc/os-release" 2>/dev/null)"
  [ -n "$codename" ] || return 1
  printf '%s\n' "$codename"
}

# apt_source_files ROOT: the files apt reads its sources from, in its order:
# sources.list, then sources.list.d/*.list and *.sources by name. Others
# there (editor backups, disabled files) apt ignores, and so does this.
apt_source_files() {
  local file
  [ -f "$1/etc/apt/sources.list" ] && printf '%s\n' "$1/etc/apt/sources.list"
  for file in "$1"/etc/apt/sources.list.d/*; do
    case "$file" in *.list | *.sources) [ -f "$file" ] && printf '%s\n' "$file" ;; esac
  done
}

# backports_source ROOT CODENAME: prints the deb822 stanza of
# CODENAME-backports with the URIs, components and Signed-By of the first
# enabled source of the suite CODENAME itself. Prints nothing when a
# CODENAME-backports source is there already. Fails when no source of
# CODENAME is found.
backports_source() { derived_source "$1" "$2" deb "$2-backports"; }

# source_packages_source ROOT CODENAME: the deb-src stanzas that apt-get
# source needs for the versions installed from the release: one for each of
# CODENAME, CODENAME-updates and CODENAME-security that the machine takes
# binary packages from, on that suite's own mirror, unless a source of it is
# configured already. Fails when no source of CODENAME itself is found.
source_packages_source() {
  local suite stanza stanzas=()
  for suite in "$2" "$2-updates" "$2-security"; do
    if stanza="$(derived_source "$1" "$suite" deb-src "$suite")"; then
      [ -z "$stanza" ] || stanzas+=("$stanza")
    elif [ "$suite" = "$2" ]; then
      return 1
    fi
  done
  [ "${#stanzas[@]}" -eq 0 ] || printf '%s\n\n' "${stanzas[@]}" | sed '$d'
}

# derived_source ROOT CODENAME TYPE SUITE: the stanza of TYPE and SUITE on
# the mirror of the first enabled deb source of CODENAME; nothing when a
# source of TYPE and SUITE is configured already.
derived_source() {
  local files
  mapfile -t files < <(apt_source_files "$1")
  [ "${#files[@]}" -gt 0 ] || return 1
  awk -v codename="$2" -v want_type="$3" -v want_suite="$4" '
    function has(list, word,   n, i, words) {
      n = split(list, words, /[ \t]+/)
      for (i = 1; i <= n; i++) if (words[i] == word) return 1
      return 0
    }
    function trim(text) { sub(/^[ \t]+/, "", text); sub(/[ \t]+$/, "", text); return text }
    function consider(types, uris, suites, components, signed_by, enabled) {
      if (tolower(enabled) == "no") return
      if (has(types, want_type) && has(suites, want_suite)) configured = 1
      if (!has(types, "deb")) return
      if (!found && has(suites, codename) && uris != "") {
        found = 1; found_uris = uris; found_components = components; found_signed_by = signed_by
      }
    }
    function end_stanza() {
      if (field != "")
        consider(fields["types"], fields["uris"], fields["suites"], fields["components"],
                 fields["signed-by"], fields["enabled"])
      split("", fields)
      field = ""
    }

    FNR == 1 { end_stanza(); deb822 = FILENAME ~ /\.sources$/ }

    # deb822: stanzas apart by blank lines, "Name: value" fields whose
    # names ignore case, continuation lines indented. Signed-By may hold a
    # whole key on such lines; it is kept line for line.
    deb822 && /^#/ { next }
    deb822 && /^[ \t]*$/ { end_stanza(); next }
    deb822 && /^[ \t]/ {
      if (field == "signed-by") fields[field] = fields[field] "\n" $0
      else if (field != "") fields[field] = trim(fields[field] " " trim($0))
      next
    }
    deb822 && match($0, /^[^:]+:/) {
      field = tolower(trim(substr($0, 1, RLENGTH - 1)))
      fields[field] = trim(substr($0, RLENGTH + 1))
      next
    }
    deb822 { next }

    # One-line form: type [options] uri suite component...
    {
      line = $0
      sub(/#.*/, "", line)
      line = trim(line)
      if (line == "") next
      type = line
      sub(/[ \t].*/, "", type)
      line = trim(substr(line, length(type) + 1))
      key = ""
      if (substr(line, 1, 1) == "[") {
        close_at = index(line, "]")
        if (!close_at) next
        n = split(substr(line, 2, close_at - 2), options, /[ \t]+/)
        for (i = 1; i <= n; i++)
          if (tolower(options[i]) ~ /^signed-by=/) key = substr(options[i], 11)
        line = trim(substr(line, close_at + 1))
      }
      n = split(line, words, /[ \t]+/)
      if (n < 3) next
      components = words[3]
      for (i = 4; i <= n; i++) components = components " " words[i]
      consider(type, words[1], words[2], components, key, "")
    }

    END {
      end_stanza()
      if (configured) exit 0
      if (!found) exit 1
      print "Types: " want_type
      print "URIs: " found_uris
      print "Suites: " want_suite
      print "Components: " found_components
      # An embedded key begins on the line after the field name.
      if (found_signed_by ~ /^\n/) print "Signed-By:" found_signed_by
      else if (found_signed_by != "") print "Signed-By: " found_signed_by
    }
  ' "${files[@]}"
}
