# Sourced by the build scripts: ccache keys objects by paths relative to the
# checkout and not by the build folder, so a fresh clone elsewhere (CI) and
# every build folder of this checkout reuse what was compiled before.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd -P)}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# The test binaries share a precompiled GoogleTest header (cmake/Modules.cmake):
# ccache caches objects built with it only with this sloppiness.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
