# Our own sources are held to a stricter standard than the framework that is
# compiled into the same library. Which warnings the compiler finds depends on
# its version and on the optimisation level (several come from its flow
# analysis), so they stop the build only where the compiler and its flags are
# ours: the test builds, which CI runs. A user's build with another compiler
# or build type still warns, but builds.
option(VONTA_WARNINGS_AS_ERRORS "Stop the build on any warning in our own sources" ${VONTA_TEST_HOOKS})

set(VONTA_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough)

if(VONTA_WARNINGS_AS_ERRORS)
    list(APPEND VONTA_WARNING_FLAGS -Werror)
endif()

function(vonta_sources target)
    set(files)
    foreach(f IN LISTS ARGN)
        get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND files "${abs}")
    endforeach()
    target_sources(${target} PRIVATE ${files})
    set_source_files_properties(${files} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${VONTA_WARNING_FLAGS}")
endfunction()
