/* The guardian's program (guardian.c) as the build made it, carried whole in this library
 * (guardian_program.h). */
  .section .rodata.kestrune_guardian_program,"a",@progbits
  .globl kestrune_guardian_program
  .hidden kestrune_guardian_program
  .type kestrune_guardian_program, @object
kestrune_guardian_program:
  .incbin KESTRUNE_GUARDIAN_PROGRAM
  .size kestrune_guardian_program, .-kestrune_guardian_program
  .globl kestrune_guardian_program_end
  .hidden kestrune_guardian_program_end
kestrune_guardian_program_end:
  .section .note.GNU-stack,"",@progbits
