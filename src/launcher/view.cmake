# The loading screen, in a target of its own so that the launcher library and the interface
# listeners stay independent of each other.
qelt_library(qelt_launcher_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FirstLoadingView.cpp
  DEPS qelt_launcher qelt_ui qelt_engine_ui fmt::fmt)
