/* An entry point typed as a function in the symbol table, but lying in writable data. */
__asm__(".data\n"
        ".globl CreateGfxSubsystem\n"
        ".type CreateGfxSubsystem, @function\n"
        "CreateGfxSubsystem:\n"
        ".zero 64\n"
        ".size CreateGfxSubsystem, 64\n"
        ".text\n");
