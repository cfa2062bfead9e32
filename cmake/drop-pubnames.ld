/* GCC writes name indexes (.debug_gnu_pubnames/pubtypes) beside split debug information and
   has no switch to stop it. Linked into every program they were two thirds of its debug data
   and most of the link's compression time; gdb finds names in the .dwo files without them. */
SECTIONS { /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) } }
INSERT AFTER .bss;
