#!/usr/bin/env bash
# Installs the build into a fresh prefix outside the build tree and runs the installed
# zelkor-editor there: it must open the installed bundle (its unit, its editor, their shared
# libraries), load no file of the build tree, and write a picture of the editor.
#   check_installed_editor.sh CMAKE BUILD_DIR      (DISPLAY names an X server)
set -u
cmake=$1
build=$(cd "$2" && pwd -P)
prefix=$(mktemp -d -t zelkor-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "check_installed_editor: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }

editor=$prefix/bin/zelkor-editor
bundle=$prefix/lib/lv2/zelkor.lv2
for file in "$editor" "$bundle/Zelkor.so" "$bundle/QL_FM_Oscillator_Response_View.so" \
  "$bundle/libzelkor_ui.so" \
  "$bundle/libzelkor_au_services.so" "$bundle/manifest.ttl" "$bundle/zelkor.ttl" \
  "$bundle/presets.ttl" "$bundle/QLZelkorViewFactory.bundle/QLZelkorViewFactory.so" \
  "$bundle/QLZelkorViewFactory.bundle/QLZelkorView.xml" \
  "$bundle/QLZelkorViewFactory.bundle/QL_Zelkor_Preferences.xml"; do
  [ -e "$file" ] || fail "not installed: ${file#"$prefix"/}"
done

export XDG_CONFIG_HOME=$prefix/config
picture=$prefix/editor.png
# The dynamic loader reports every file it looks for and every object it initialises; none
# may be in the build tree.
LD_DEBUG=libs LD_DEBUG_OUTPUT=$prefix/loader "$editor" --set "Rate One=2" \
  --screenshot "$picture" 2>"$prefix/stderr" || { cat "$prefix/stderr" >&2; fail "the installed zelkor-editor failed"; }
[ -s "$picture" ] || fail "no picture written"
if grep -h "$build/" "$prefix"/loader.* >&2; then
  fail "the installed program looked into the build tree $build (above)"
fi
# The loader names objects as found (bin/../lib/...): compare their real paths.
loaded=$(grep -h "calling init: " "$prefix"/loader.* | sed 's/.*calling init: //' |
  xargs -n1 realpath -m | sort -u)
for module in "$bundle/Zelkor.so" "$bundle/QL_FM_Oscillator_Response_View.so" \
  "$bundle/libzelkor_ui.so" "$bundle/libzelkor_au_services.so" \
  "$bundle/QLZelkorViewFactory.bundle/QLZelkorViewFactory.so"; do
  printf '%s\n' "$loaded" | grep -qxF "$(realpath -m "$module")" || fail "not loaded: $module"
done
echo "check_installed_editor: the installed zelkor-editor opened $bundle"
