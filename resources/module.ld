/* Added to the linker's own layout for the module. Nothing in the module throws and no start-up
   code registers unwind tables, so the few the static runtime brings (libgcc's arithmetic helpers)
   are never read: dropped, they spare the module a section of its own, padded to 512 bytes. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .eh_frame;
