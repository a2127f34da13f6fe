#!/usr/bin/env bash
# Builds the libraries the web build links (Bullet, SDL2, SDL2_ttf, FreeType, zlib, SQLite)
# with emscripten from Debian's source packages, into one prefix of static libraries and
# headers: BUILD_DIR/web-deps/prefix. Emscripten's own ports download their sources, which
# cannot work offline, so everything comes through apt. A second run is a no-op.
# Usage: scripts/web-deps.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
mkdir -p "$1"
root=$(cd "$1" && pwd)/web-deps
src=$root/src
build=$root/build
prefix=$root/prefix
logs=$root/logs
self=$(readlink -f "${BASH_SOURCE[0]}")

# The stamp names this script's content and the emscripten release: a change to either
# rebuilds, anything else is done already.
em_version=$(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null || echo none)
stamp_text="$(sha256sum "$self" | cut -d' ' -f1) emscripten-$em_version"
if [[ -f $prefix/.stamp && $(<"$prefix/.stamp") == "$stamp_text" ]]; then
  exit 0
fi

jobs=$(nproc)
((jobs > 8)) && jobs=8

# --- Debian packages -------------------------------------------------------------------
# tclsh generates SQLite's single-file source; the header-only libraries are copied from
# their Debian packages into the prefix so the web build has one include directory.
packages=(emscripten nodejs cmake ninja-build make gcc dpkg-dev tcl libglm-dev nlohmann-json3-dev libcli11-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "web-deps: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Debian source packages ------------------------------------------------------------
source_packages=(bullet libsdl2 sqlite3 libsdl2-ttf freetype zlib)

# Writes deb-src entries with the URIs, suites and components of the enabled deb entries,
# from both the deb822 (*.sources) and the one-line (*.list, sources.list) formats.
add_deb_src() {
  local list_out=/etc/apt/sources.list.d/skydive-deb-src.list
  local deb822_out=/etc/apt/sources.list.d/skydive-deb-src.sources
  local files=()
  shopt -s nullglob
  files=(/etc/apt/sources.list.d/*.sources)
  if [[ ${#files[@]} -gt 0 ]]; then
    # A stanza is a paragraph; its Types line is rewritten, every other field (and its
    # continuation lines) is kept; disabled stanzas and those without deb are dropped.
    awk '
      function flush() {
        if (n > 0 && has_deb && !disabled) {
          if (out_count++) print ""
          print "Types: deb-src"
          for (i = 1; i <= n; i++) print lines[i]
        }
        n = 0; has_deb = 0; disabled = 0; in_types = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^#/ { next }
      /^[Tt]ypes:/ {
        in_types = 1
        split(substr($0, 7), t, /[ \t]+/)
        for (k in t) if (t[k] == "deb") has_deb = 1
        next
      }
      /^[ \t]/ { if (!in_types) lines[++n] = $0; next }
      {
        in_types = 0
        if (tolower($0) ~ /^enabled:[ \t]*no/) disabled = 1
        lines[++n] = $0
      }
      END { flush() }
    ' "${files[@]}" >"$deb822_out.tmp"
    if [[ -s $deb822_out.tmp ]]; then
      mv "$deb822_out.tmp" "$deb822_out"
    else
      rm -f "$deb822_out.tmp"
    fi
  fi
  files=()
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  files+=(/etc/apt/sources.list.d/*.list)
  shopt -u nullglob
  if [[ ${#files[@]} -gt 0 ]]; then
    sed -nE 's/^[ \t]*deb([ \t])/deb-src\1/p' "${files[@]}" >"$list_out.tmp" || true
    if [[ -s $list_out.tmp ]]; then
      mv "$list_out.tmp" "$list_out"
    else
      rm -f "$list_out.tmp"
    fi
  fi
}

fetch_sources() {
  local todo=()
  for p in "${source_packages[@]}"; do
    [[ -f $src/.fetched-$p ]] || todo+=("$p")
  done
  [[ ${#todo[@]} -eq 0 ]] && return 0
  if ! apt-cache showsrc zlib 2>/dev/null | grep -q '^Package:'; then
    if [[ $(id -u) -ne 0 ]]; then
      echo "No deb-src entries: run $0 once as root" >&2
      exit 1
    fi
    if ! apt-get indextargets --format '$(CREATED_BY)' | grep -qx Sources; then
      echo "web-deps: adding deb-src entries for the configured deb entries"
      add_deb_src
    fi
    apt-get update -qq
  fi
  mkdir -p "$src"
  for p in "${todo[@]}"; do
    # A partial unpack from an interrupted run is removed first.
    rm -rf "${src:?}/$p"
    mkdir -p "$src/$p"
    echo "web-deps: apt-get source $p"
    (cd "$src/$p" && apt-get source -qq "$p" >"$logs/source-$p.log" 2>&1) || {
      tail -20 "$logs/source-$p.log" >&2
      exit 1
    }
    touch "$src/.fetched-$p"
  done
}

# The unpacked tree of a source package: the one directory apt-get source made.
tree() {
  local d
  for d in "$src/$1"/*/; do
    [[ -d $d ]] || continue
    echo "${d%/}"
    return 0
  done
  echo "no unpacked tree for $1" >&2
  exit 1
}

# Runs one library's build with its output in a log; on failure shows the log's end.
step() {
  local name=$1
  shift
  [[ -f $build/.done-$name && $(<"$build/.done-$name") == "$stamp_text" ]] && return 0
  local start=$SECONDS
  if ! "$@" >"$logs/$name.log" 2>&1; then
    echo "web-deps: $name failed; the end of $logs/$name.log:" >&2
    tail -30 "$logs/$name.log" >&2
    return 1
  fi
  echo "$stamp_text" >"$build/.done-$name"
  echo "web-deps: $name built in $((SECONDS - start)) s"
}

cmake_build() {
  local name=$1 source_dir=$2
  shift 2
  rm -rf "${build:?}/$name"
  emcmake cmake -G Ninja -S "$source_dir" -B "$build/$name" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
  cmake --build "$build/$name" -j "$jobs"
  cmake --install "$build/$name"
}

build_bullet() {
  cmake_build bullet "$(tree bullet)" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF -DUSE_GLUT=OFF \
    -DINSTALL_LIBS=ON
}

# The emscripten video and audio back ends; GL is OpenGL ES 3.0 (WebGL 2).
build_sdl2() {
  cmake_build sdl2 "$(tree libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
}

# zlib's CMake file does not configure on Debian's tree; its sources are few and plain.
build_zlib() {
  local dir
  dir=$(tree zlib)
  rm -rf "${build:?}/zlib"
  mkdir -p "$build/zlib" "$prefix/include" "$prefix/lib/pkgconfig"
  local files=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
    inflate inftrees trees uncompr zutil)
  local pids=() f
  for f in "${files[@]}"; do
    emcc -O2 -DHAVE_UNISTD_H -I"$dir" -c "$dir/$f.c" -o "$build/zlib/$f.o" &
    pids+=($!)
  done
  for f in "${pids[@]}"; do wait "$f"; done
  emar rcs "$build/zlib/libz.a" "$build/zlib"/*.o
  cp "$build/zlib/libz.a" "$prefix/lib/"
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  local version
  version=$(sed -nE 's/^#define ZLIB_VERSION "([^"]+)".*/\1/p' "$dir/zlib.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/zlib.pc"
}

build_freetype() {
  cmake_build freetype "$(tree freetype)" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
}

build_sdl2_ttf() {
  cmake_build sdl2_ttf "$(tree libsdl2-ttf)" -DBUILD_SHARED_LIBS=OFF -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
}

# The single-file source is generated by the native tools of SQLite's own build, then
# compiled alone: no threads in the browser, and nothing to load at run time.
build_sqlite() {
  local dir
  dir=$(tree sqlite3)
  rm -rf "${build:?}/sqlite"
  mkdir -p "$build/sqlite" "$prefix/include" "$prefix/lib/pkgconfig"
  (cd "$build/sqlite" && "$dir/configure" --disable-tcl && make -j "$jobs" sqlite3.c)
  emcc -O2 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 \
    -c "$build/sqlite/sqlite3.c" -o "$build/sqlite/sqlite3.o"
  emar rcs "$build/sqlite/libsqlite3.a" "$build/sqlite/sqlite3.o"
  cp "$build/sqlite/libsqlite3.a" "$prefix/lib/"
  cp "$build/sqlite/sqlite3.h" "$dir/src/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    cp "$build/sqlite/sqlite3.h" "$prefix/include/"
  local version
  version=$(sed -nE 's/^#define SQLITE_VERSION +"([^"]+)".*/\1/p' "$build/sqlite/sqlite3.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: SQLite\nDescription: SQL database engine\nVersion: %s\nLibs: -L${libdir} -lsqlite3\nCflags: -I${includedir}\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/sqlite3.pc"
}

copy_header_libraries() {
  mkdir -p "$prefix/include"
  local d
  for d in glm nlohmann CLI; do
    rm -rf "${prefix:?}/include/$d"
    cp -r "/usr/include/$d" "$prefix/include/"
  done
}

# --- Build -----------------------------------------------------------------------------
mkdir -p "$logs" "$build"
rm -f "$prefix/.stamp"
start=$SECONDS
fetch_sources

# SDL2's configure runs its checks one at a time, so it runs beside the other builds;
# SDL2_ttf waits for it and for FreeType.
step sdl2 build_sdl2 &
sdl2_pid=$!
status=0
step zlib build_zlib || status=1
((status == 0)) && { step freetype build_freetype || status=1; }
((status == 0)) && { step sqlite build_sqlite || status=1; }
((status == 0)) && { step bullet build_bullet || status=1; }
wait "$sdl2_pid" || status=1
((status == 0)) && { step sdl2_ttf build_sdl2_ttf || status=1; }
((status == 0)) && { step headers copy_header_libraries || status=1; }
if ((status != 0)); then
  exit 1
fi
echo "$stamp_text" >"$prefix/.stamp"
echo "web-deps: ready in $prefix ($((SECONDS - start)) s)"
