# Copies the files under SRC into DST: shipped read-only material (templates, pages, pictures)
# is refreshed, while files a user may have changed (ini/, data/, designed templates) are only
# created when absent.
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*)
foreach(f ${files})
    if(f MATCHES "(^|/)\\.gitkeep$")
        continue()
    endif()
    set(target ${DST}/${f})
    if(f MATCHES "^(ini|data)/" AND EXISTS ${target})
        continue()
    endif()
    # A template saved by the template designer carries a marker beside it: the shop's own
    # layout is kept, never replaced by the shipped one.
    if(f MATCHES "^report/" AND EXISTS ${target}.designed)
        continue()
    endif()
    get_filename_component(dir ${target} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SRC}/${f} ${target} ONLY_IF_DIFFERENT)
endforeach()
