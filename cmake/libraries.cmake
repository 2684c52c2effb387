# zeq_add_library(<name> FOLDERS <folder>...)
# A shared library of ours, from every source file below the folders.
function(zeq_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" FOLDERS)
    list(TRANSFORM arg_FOLDERS APPEND /*.cpp OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})

    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name}
        PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE $<BUILD_INTERFACE:zeq_warnings> Threads::Threads)
    target_compile_options(${name} PRIVATE
        -fno-exceptions -fno-rtti -fno-math-errno -fno-semantic-interposition)
    # Calls inside a library skip the procedure linkage table. Data stays interposable, because a
    # host may hold a copy relocation of an exported variable.
    target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions,--as-needed)
    if(NOT ZEQ_SANITIZERS)
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
    if(ZEQ_BUILD_FUZZERS)
        # Tracing every comparison of the per-cell loops would cost more runs than it saves.
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link
                                               -fno-sanitize-coverage=trace-cmp)
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # A 32-bit host may call in with a stack that is aligned to 4 bytes only.
        target_compile_options(${name} PRIVATE -mstackrealign)
    endif()
endfunction()
