# In a sanitizer build, every program under tests/ (test programs, fuzz
# targets, the host tests' host) is linked with tools/sanitizers/SanitizerOptions.cpp,
# so that it carries its own sanitizer options and suppressions and fails on a
# report however it is run. A program that needs more AddressSanitizer options
# than the others names them in its VONTA_ASAN_OPTIONS property, and gets a copy
# of the file of its own that carries them too. Called once every target has
# been declared.

function(vonta_collect_test_executables directory result)
    set(found "")
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        vonta_collect_test_executables("${subdirectory}" below)
        list(APPEND found ${below})
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

function(vonta_give_test_programs_sanitizer_options)
    add_library(vonta_sanitizer_options OBJECT "${PROJECT_SOURCE_DIR}/tools/sanitizers/SanitizerOptions.cpp")
    target_compile_definitions(vonta_sanitizer_options PRIVATE
        VONTA_SANITIZER_FILES="${PROJECT_SOURCE_DIR}/tools/sanitizers")
    target_compile_options(vonta_sanitizer_options PRIVATE -fno-sanitize=all)

    vonta_collect_test_executables("${PROJECT_SOURCE_DIR}" programs)
    foreach(program IN LISTS programs)
        get_target_property(directory ${program} SOURCE_DIR)
        string(FIND "${directory}/" "${PROJECT_SOURCE_DIR}/tests/" at)
        if(NOT at EQUAL 0)
            continue()
        endif()
        get_target_property(own_options ${program} VONTA_ASAN_OPTIONS)
        if(own_options)
            add_library(${program}_sanitizer_options OBJECT "${PROJECT_SOURCE_DIR}/tools/sanitizers/SanitizerOptions.cpp")
            target_compile_definitions(${program}_sanitizer_options PRIVATE
                VONTA_SANITIZER_FILES="${PROJECT_SOURCE_DIR}/tools/sanitizers"
                VONTA_PROGRAM_ASAN_OPTIONS=":${own_options}")
            target_compile_options(${program}_sanitizer_options PRIVATE -fno-sanitize=all)
            target_link_libraries(${program} PRIVATE ${program}_sanitizer_options)
        else()
            target_link_libraries(${program} PRIVATE vonta_sanitizer_options)
        endif()
    endforeach()
endfunction()
