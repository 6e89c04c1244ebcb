# What `cmake --install` puts in place on Linux, for a user prefix (~/.local) or a system one:
#   <prefix>/lib/kestova/kestova and kestova-desktop-<version>.so (the module beside its
#     executable, where an update also writes; a browser's layout)
#   <prefix>/bin/kestova, a link to the executable
#   <prefix>/share/applications/app.morvane.desktop.desktop, the launcher entry (its name is the
#     application id, which the window's class carries)
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/app.morvane.desktop.png, the window's own icons
# The entry names the executable by its absolute path under the prefix given at install time.
install(TARGETS kestova RUNTIME DESTINATION lib/kestova)
install(TARGETS kestova_desktop LIBRARY DESTINATION lib/kestova)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/src/desktop/shell/icons/icon-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME app.morvane.desktop.png)
endforeach()
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/bin\")
  message(STATUS \"Installing: \${root}/bin/kestova\")
  file(CREATE_LINK ../lib/kestova/kestova \"\${root}/bin/kestova\" SYMBOLIC)
  set(KESTOVA_INSTALLED_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/lib/kestova/kestova\")
  message(STATUS \"Installing: \${root}/share/applications/app.morvane.desktop.desktop\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/app.morvane.desktop.desktop.in\"
    \"\${root}/share/applications/app.morvane.desktop.desktop\" @ONLY)
")
