# oblivo_png_pictures(QRC OUT_SOURCES): the resource QRC with every SVG picture rendered
# to a PNG (rsvg-convert) under its SVG name, for builds without Qt's SVG module. Image
# readers go by content, so ":/oblivo/icons/app.svg" loads the PNG.
function(oblivo_png_pictures qrc out_var)
  find_program(OBLIVO_RSVG_CONVERT rsvg-convert REQUIRED)
  get_filename_component(qrc_dir ${qrc} DIRECTORY)
  get_filename_component(qrc_name ${qrc} NAME)
  file(READ ${qrc} text)
  string(REGEX MATCHALL "<file>[^<]+</file>" entries "${text}")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/png_pictures)
  set(body "")
  set(depends "")
  foreach(entry ${entries})
    string(REGEX REPLACE "<file>([^<]+)</file>" "\\1" name "${entry}")
    if(name MATCHES "\\.svg$")
      string(REGEX REPLACE "\\.svg$" ".png" png "${name}")
      add_custom_command(OUTPUT ${out_dir}/${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}/icons
        COMMAND ${OBLIVO_RSVG_CONVERT} -w 128 -o ${out_dir}/${png} ${qrc_dir}/${name}
        DEPENDS ${qrc_dir}/${name} VERBATIM)
      string(APPEND body "  <file alias=\"${name}\">${out_dir}/${png}</file>\n")
    else()
      string(APPEND body "  <file alias=\"${name}\">${qrc_dir}/${name}</file>\n")
    endif()
  endforeach()
  string(REGEX MATCH "prefix=\"[^\"]*\"" prefix "${text}")
  file(WRITE ${out_dir}/${qrc_name}.in
    "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource ${prefix}>\n${body}</qresource>\n</RCC>\n")
  configure_file(${out_dir}/${qrc_name}.in ${out_dir}/${qrc_name} COPYONLY)
  set_source_files_properties(${out_dir}/${qrc_name} PROPERTIES SKIP_AUTORCC ON)
  qt6_add_resources(sources ${out_dir}/${qrc_name})
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
