# Cross-compiles for wasm32-wasi with Debian's clang 16, wasi-libc and the
# wasm32 builds of libc++ and libc++abi (packages clang-16, lld-16, llvm-16,
# wasi-libc, libc++-16-dev-wasm32, libc++abi-16-dev-wasm32,
# libclang-rt-16-dev-wasm32).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# LLVM 16's archiver, which indexes wasm objects and reads LLVM 16 bitcode.
set(CMAKE_AR /usr/lib/llvm-16/bin/llvm-ar)
set(CMAKE_RANLIB /usr/lib/llvm-16/bin/llvm-ranlib)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# clang does not look for the wasm32 libc++ on its own: its headers and
# libraries sit under LLVM 16's folders.
set(KESTROVA_WASI_LLVM /usr/lib/llvm-16)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${KESTROVA_WASI_LLVM}/include/wasm32-wasi/c++/v1")
# The compile flags also reach the link line, where -nostdinc++ has no use.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib++ -L${KESTROVA_WASI_LLVM}/lib/wasm32-wasi -Wno-unused-command-line-argument")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lc++ -lc++abi")
