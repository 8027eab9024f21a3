# Builds topo's Windows installer from a folder that holds its files:
#   cmake -DWIXL= -DMSIBUILD= -DSTAGE= -DVERSION= -DOUT= -DSOURCE= -P msi.cmake
# STAGE holds the programs, the text files and topo-start.cmd as they are
# installed (CR LF) and the sample's TOPO.DIC and topo.bat; SOURCE is the
# project's folder. wixl finds its sources in the folder it runs in, and
# has no Environment element: the table that puts the folder on the
# user's PATH is added to the package after it, by msibuild. Another
# VERSION makes another package from the same files, as an upgrade test
# wants.
foreach(v WIXL MSIBUILD STAGE VERSION OUT SOURCE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "msi.cmake: ${v} is not set")
  endif()
endforeach()
file(REMOVE ${OUT})
execute_process(COMMAND ${WIXL} -a x64 -D Version=${VERSION} -o ${OUT} ${SOURCE}/packaging/topo.wxs
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "msi.cmake: wixl failed (${status})")
endif()
execute_process(COMMAND ${MSIBUILD} ${OUT} -i ${SOURCE}/packaging/Environment.idt RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "msi.cmake: msibuild could not add the Environment table (${status})")
endif()
