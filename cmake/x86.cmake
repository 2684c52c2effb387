# Toolchain for the library that ships: 32-bit x86 Linux, built on x86-64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)

# Some kernels cannot execute 32-bit programs; the 32-bit loader itself is the probe.
execute_process(COMMAND /lib/ld-linux.so.2 --version
                RESULT_VARIABLE loader_status OUTPUT_QUIET ERROR_QUIET)
if(NOT loader_status EQUAL 0)
    find_program(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
endif()
