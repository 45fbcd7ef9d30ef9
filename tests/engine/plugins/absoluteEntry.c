/* An entry point that is an absolute symbol: an address fixed in the symbol table, in no segment
   of the library. */
__asm__(".globl CreateGfxSubsystem\n"
        ".type CreateGfxSubsystem, @function\n"
        ".set CreateGfxSubsystem, 0x1000\n");
