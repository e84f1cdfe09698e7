# Shared by the README's commands: install what a fresh Debian 12 machine lacks, then build.
# Sourced, not run.

TERVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What building and running the program needs.
TERVANE_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libgl-dev
  firebird3.0-server-core libfbclient2 firebird-dev libsimpleini-dev fonts-liberation2
  librsvg2-bin libsqlite3-dev zlib1g-dev qt6-translations-l10n)
# What the tests need on top: a Firebird server on loopback and isql to create its account,
# a virtual display and a reader of window titles, clang with libFuzzer for the INI fuzzing,
# the Debian package's tools, its checker and the launcher's, and poppler's tools to read the
# printed documents back.
TERVANE_TEST_PACKAGES=(firebird3.0-server firebird3.0-utils xvfb xauth x11-utils clang libclang-rt-14-dev
  dpkg-dev lintian desktop-file-utils poppler-utils)
# What the benchmarks need on top: Qt's SQL driver for Firebird, the peer they measure.
TERVANE_BENCH_PACKAGES=(libqt6sql6-ibase)
# What the Debian package needs on top: its libraries' dependencies.
TERVANE_PACKAGE_PACKAGES=(dpkg-dev)

# The password of the application's account `client` on the test servers: the servers of
# scripts/firebird-server are given it, the tests read it from the environment.
TERVANE_TEST_CLIENT_PASSWORD=${TERVANE_TEST_CLIENT_PASSWORD:-vortem}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages PACKAGE... : installs those of the packages that are missing. Not run as
# root, it says first which ones and the command an administrator runs, then tries sudo; without
# sudo it stops there.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Il manque des paquets Debian : ${missing[*]}" >&2
    echo "Un administrateur les installe, en root, avec :" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    if ! command -v sudo >/dev/null 2>&1; then
      echo "sudo n'est pas installé sur ce poste : faites lancer cette commande, puis relancez $0." >&2
      exit 1
    fi
    echo "Essai avec sudo :" >&2
  else
    echo "Installation des paquets manquants : ${missing[*]}" >&2
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # The server package must not start a system-wide service: tests run their own on loopback.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The password of the engine's SYSDBA, which the package keeps readable by root only.
sysdba_password() {
  as_root sh -c '. /etc/firebird/3.0/SYSDBA.password && printf %s "$ISC_PASSWORD"'
}

# build DIR TYPE [extra cmake args...]
build_tree() {
  local dir=$1 type=$2; shift 2
  cmake -S "$TERVANE_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# A short libFuzzer run over the INI reader: tests/fuzz, built on its own with clang.
fuzz_ini() {
  local build=$1 seconds=${TERVANE_FUZZ_SECONDS:-20} dir="$1/fuzz"
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "Fuzzing du lecteur INI ignoré : clang++ absent."
    return 0
  fi
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
      | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
    echo "Fuzzing du lecteur INI ignoré : libFuzzer absent (paquet libclang-rt-14-dev)."
    return 0
  fi
  cmake -S "$TERVANE_ROOT/tests/fuzz" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >/dev/null
  mkdir -p "$dir/corpus"
  if ! "$dir/fuzz_ini" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$dir/" \
      "$dir/corpus" "$TERVANE_ROOT/tests/fuzz/corpus" >"$dir/fuzz.log" 2>&1; then
    tail -n 40 "$dir/fuzz.log" >&2
    echo "Le fuzzing du lecteur INI a trouvé une erreur : entrée dans $dir/crash-*" >&2
    return 1
  fi
  echo "Fuzzing du lecteur INI : $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/fuzz.log"), aucune erreur."
}
