# Files built for one instruction set are named for it: the whole name (`avx2_fma.cpp`) or its
# ending (`candidate_scan_avx2.cpp`). The name is the contract: such a file runs only where the
# processor has every instruction set of its flags, which the processor's level decides at run time,
# and it defines no weak symbol, since the linker would keep any one copy for all callers.

# The endings, the longest first, and their flags. Fused multiply-adds round differently, so only
# the matrix build that is defined by them has them.
set(ZEQ_INSTRUCTION_SETS avx2_fma avx2 avx sse41 sse2)
set(ZEQ_FLAGS_avx2_fma -mavx2 -mfma)
set(ZEQ_FLAGS_avx2 -mavx2)
set(ZEQ_FLAGS_avx -mavx)
set(ZEQ_FLAGS_sse41 -msse4.1)
set(ZEQ_FLAGS_sse2 -msse2)

# zeq_instruction_set_of(<source> <variable>)
# The instruction set that the file is named for, or empty.
function(zeq_instruction_set_of source variable)
    get_filename_component(stem ${source} NAME_WE)
    foreach(instruction_set IN LISTS ZEQ_INSTRUCTION_SETS)
        if(stem STREQUAL instruction_set OR stem MATCHES "_${instruction_set}$")
            set(${variable} ${instruction_set} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${variable} "" PARENT_SCOPE)
endfunction()

# zeq_add_instruction_set_objects(<name> <like> SOURCES <file>...)
# An object library of files each built for the instruction set that it is named for, and otherwise
# compiled as the target <like> is.
function(zeq_add_instruction_set_objects name like)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" SOURCES)
    add_library(${name} OBJECT ${arg_SOURCES})
    foreach(source IN LISTS arg_SOURCES)
        zeq_instruction_set_of(${source} instruction_set)
        if(NOT instruction_set)
            message(FATAL_ERROR "${source} is named for no instruction set")
        endif()
        set_source_files_properties(${source} PROPERTIES
                                    COMPILE_OPTIONS "${ZEQ_FLAGS_${instruction_set}}")
    endforeach()
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                             VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${like},INCLUDE_DIRECTORIES>)
    target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${like},COMPILE_OPTIONS>)
    target_link_libraries(${name} PRIVATE zeq_warnings)
endfunction()
