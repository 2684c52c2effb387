# zeq_add_library(<name> FOLDERS <folder>...)
# A shared library of ours, from every source file below the folders. Files named for an instruction
# set are built for it in the object library <name>_instruction_sets, whose sources the target's
# property ZEQ_INSTRUCTION_SET_SOURCES lists.
function(zeq_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" FOLDERS)
    list(TRANSFORM arg_FOLDERS APPEND /*.cpp OUTPUT_VARIABLE patterns)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
    set(baseline_sources "")
    set(instruction_set_sources "")
    foreach(source IN LISTS sources)
        zeq_instruction_set_of(${source} instruction_set)
        if(instruction_set)
            list(APPEND instruction_set_sources ${source})
        else()
            list(APPEND baseline_sources ${source})
        endif()
    endforeach()

    add_library(${name} SHARED ${baseline_sources})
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

    set_target_properties(${name} PROPERTIES ZEQ_INSTRUCTION_SET_SOURCES "${instruction_set_sources}")
    if(instruction_set_sources)
        zeq_add_instruction_set_objects(${name}_instruction_sets ${name}
                                        SOURCES ${instruction_set_sources})
        target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}_instruction_sets>)
    endif()
endfunction()
