# The tree checks' one way of listing the sources they look at:
#
#     tree_sources(OUT "root;root..." "excluded;excluded..." glob...)
#
# sets OUT to every file below the roots that matches one of the globs ("*.cpp"), but those below
# an excluded folder.
function(tree_sources out roots excluded)
    set(found "")
    foreach(root IN LISTS roots)
        set(globs "")
        foreach(glob IN LISTS ARGN)
            list(APPEND globs "${root}/${glob}")
        endforeach()
        file(GLOB_RECURSE sources ${globs})
        foreach(source IN LISTS sources)
            set(skip FALSE)
            foreach(folder IN LISTS excluded)
                string(FIND "${source}" "${folder}/" at)
                if(at EQUAL 0)
                    set(skip TRUE)
                endif()
            endforeach()
            if(NOT skip)
                list(APPEND found "${source}")
            endif()
        endforeach()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()
