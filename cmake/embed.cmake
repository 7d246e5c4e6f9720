# velmaris_embed(<output.cpp> <namespace> <variable> <base folder> <files...>)
#
# Generates a source file that holds the exact bytes of each file (no line-end
# conversion) as
#   namespace <namespace> { extern const std::array<EmbeddedFile, N> <variable>; }
# where each entry has the file's path relative to <base folder> and its bytes.
# The file is regenerated whenever one of its inputs changes.
function(velmaris_embed output namespace variable base)
  set(files ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${namespace} -DVARIABLE=${variable}
            -DBASE=${base} "-DFILES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Embedding ${variable}"
    VERBATIM)
endfunction()
