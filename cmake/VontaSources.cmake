# Our own sources are held to a stricter standard than the framework that is
# compiled into the same library: every warning is an error, but only here.
set(VONTA_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Werror)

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
