# The Debian package (scripts/package.sh builds it): what the install rules install, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlino)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dictation into any application")
set(CPACK_PACKAGE_DESCRIPTION
    "Parlino lives in the system tray of an X11 desktop: press the global shortcut, speak, press \
it again, and the recognised text is pasted or typed into the focused application. Speech is \
recognised on the computer with whisper.cpp.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://parlino.app")
set(CPACK_PACKAGE_CONTACT "Parlino <support@parlino.app>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The component every install rule belongs to (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME), rather than
# all of them: installing one component writes install_manifest_parlino.txt, not the build's
# install_manifest.txt that a user's `cmake --install` wrote and uninstalls by.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME};/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # parlino_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The installed program keeps its dynamic symbols (a crash report names functions by them) and
# loses its debug information.
set(CPACK_STRIP_FILES ON)
# The libraries the program links are found by dpkg-shlibdeps ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... but not the QML modules the views import, which Qt loads at run time from its QML folder:
# each import of src/ui/qml (QtQuick, QtQuick.Controls with its Basic and Fusion styles,
# QtQuick.Layouts, QtQuick.Shapes) and the modules those load in turn (QtQml, QtQml.WorkerScript,
# QtQuick.Templates).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-shapes")
include(CPack)
