# The launcher driver, in a target of its own: it sits on top of the launcher, its loading screen and
# the Lua host, which the launcher library itself must not depend on. Whole archive: nothing but the
# scripts reaches the registration in UpdateWorkReflect.cpp.
qelt_library(qelt_updatework WHOLE_ARCHIVE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UpdateWork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateWorkDownloads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateWorkFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateWorkHosts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateWorkReflect.cpp
  DEPS qelt_launcher qelt_launcher_view qelt_luahost qelt_diagnostics qelt_io qelt_engine_ui qelt_crash fmt::fmt)
