# Install step: compresses the manual pages and the changelog that this install run has put in
# place, as Debian does (gzip -9n: no name or time in the header, so packages are reproducible),
# re-points links between pages at the compressed pages, and keeps the install manifest true.
# Only files of this run are touched, never other pages under the same prefix. Needs: gzip.
set(compressed_manifest "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(NOT file MATCHES "/man/man[1-9]/[^/]+\\.[1-9]$" AND NOT file MATCHES "/doc/[^/]+/changelog$")
    list(APPEND compressed_manifest "${file}")
    continue()
  endif()
  # The manifest names files as they will be seen after installation, without DESTDIR.
  set(staged "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${staged}")
    file(READ_SYMLINK "${staged}" target)
    file(REMOVE "${staged}")
    file(CREATE_LINK "${target}.gz" "${staged}.gz" SYMBOLIC)
  else()
    execute_process(COMMAND "${gzip}" -9nf "${staged}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  message(STATUS "Compressed: ${staged}.gz")
  list(APPEND compressed_manifest "${file}.gz")
endforeach()
set(CMAKE_INSTALL_MANIFEST_FILES "${compressed_manifest}")
