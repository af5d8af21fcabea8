# Read by cpack before it packs. A build that trusts an extra CA (the demo's, made on the developer's machine)
# must never reach customers.
if(NOT "${CPACK_VL_EXTRA_CA_FILE}" STREQUAL "")
  message(FATAL_ERROR "This build trusts an extra CA (VL_EXTRA_CA_FILE=${CPACK_VL_EXTRA_CA_FILE}); "
    "package a build without it (./run package).")
endif()
