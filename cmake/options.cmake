# Language, warnings and arithmetic, the same for every target of the project.

set(CMAKE_C_STANDARD 11)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

set(ZEQ_SANITIZERS "" CACHE STRING "Value of -fsanitize= for every target; empty for none")
if(ZEQ_SANITIZERS)
    add_compile_options(-fsanitize=${ZEQ_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZEQ_SANITIZERS})
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
endif()

# Results must not depend on the build: no fused multiply-add, and no x87 excess precision.
add_compile_options(-ffp-contract=off)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_compile_options(-msse2 -mfpmath=sse)
endif()

# Kept apart from the options above so that third-party sources do not get them.
add_library(zeq_warnings INTERFACE)
target_compile_options(zeq_warnings INTERFACE -Wall -Wextra -Wconversion -Wshadow)
