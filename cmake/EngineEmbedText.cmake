# engine_embed_text(<list> NAMESPACE <namespace> [DIRECTORY <folder>] FILES <file>|<function>...)
#
# Builds text files into a library unchanged: for each FILES entry (a path relative to DIRECTORY,
# which defaults to the current source folder, and the function's name) a build step writes
# generated/<function>.cpp in the current binary folder, defining `std::string_view <function>()`
# in <namespace> that returns the file's bytes (embed_text.cmake beside this file). The generated
# sources are appended to <list>, to be listed among the library's SOURCES.
#
#     engine_embed_text(game_embedded NAMESPACE kalmor3d::game FILES "texts/en.lang|english_table_text")
set(ENGINE_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

function(engine_embed_text list)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAMESPACE;DIRECTORY" "FILES")
    if(NOT arg_NAMESPACE OR NOT arg_FILES)
        message(FATAL_ERROR "engine_embed_text needs a NAMESPACE and FILES")
    endif()
    if(NOT arg_DIRECTORY)
        set(arg_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(outputs ${${list}})
    foreach(entry IN LISTS arg_FILES)
        string(REPLACE "|" ";" parts "${entry}")
        list(GET parts 0 file)
        list(GET parts 1 function)
        set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${function}.cpp)
        add_custom_command(
            OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${arg_DIRECTORY}/${file} -DOUTPUT=${output}
                    -DNAMESPACE=${arg_NAMESPACE} -DFUNCTION=${function} -P ${ENGINE_EMBED_TEXT_SCRIPT}
            DEPENDS ${arg_DIRECTORY}/${file} ${ENGINE_EMBED_TEXT_SCRIPT}
            COMMENT "Embedding ${file}"
            VERBATIM)
        list(APPEND outputs ${output})
    endforeach()
    set(${list} ${outputs} PARENT_SCOPE)
endfunction()
