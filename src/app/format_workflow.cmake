# The format driver, the console line assembly and the wipe workflow (included from
# src/formatter/CMakeLists.txt).
target_sources(oblivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/spl_str.cpp ${CMAKE_CURRENT_LIST_DIR}/spl_str.h
  ${CMAKE_CURRENT_LIST_DIR}/console_line_assembler.cpp ${CMAKE_CURRENT_LIST_DIR}/console_line_assembler.h
  ${CMAKE_CURRENT_LIST_DIR}/console_process.cpp ${CMAKE_CURRENT_LIST_DIR}/console_process.h
  ${CMAKE_CURRENT_LIST_DIR}/format_driver.cpp ${CMAKE_CURRENT_LIST_DIR}/format_driver.h
)
target_sources(oblivo_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/worker_priority.cpp ${CMAKE_CURRENT_LIST_DIR}/worker_priority.h
)
if(WIN32)
  target_sources(oblivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/worker_priority_windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formatter_location_windows.cpp)
else()
  target_sources(oblivo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/worker_priority_linux.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formatter_location_linux.cpp)
endif()
target_sources(oblivo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/wipe_workflow.cpp ${CMAKE_CURRENT_LIST_DIR}/wipe_workflow.h
)
