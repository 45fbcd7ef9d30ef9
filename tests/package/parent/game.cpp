// The game's own library, whose name gfxdd7's targets must leave free.
int gameLibrary() {
    return 0;
}
