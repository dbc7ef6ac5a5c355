/* The first process of a program's pid namespace (call_init.c), built beside this library and
 * embedded whole: bubblewrap runs it from a memory file (process/bubblewrap_start.cpp), so it
 * needs no file of its own wherever the app is copied, nor one visible inside a sandbox. */
  .section .rodata
  .balign 16
  .globl kestrune_call_init_image
  .hidden kestrune_call_init_image
  .type kestrune_call_init_image, @object
kestrune_call_init_image:
  .incbin KESTRUNE_CALL_INIT_FILE
  .size kestrune_call_init_image, .-kestrune_call_init_image
  .globl kestrune_call_init_image_end
  .hidden kestrune_call_init_image_end
kestrune_call_init_image_end:
  .section .note.GNU-stack,"",@progbits
