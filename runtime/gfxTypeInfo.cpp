// The virtual table of the C++ runtime's type_info, which the type descriptors of the run-time type
// information point to (the first word of each). The DLL has the descriptors, class hierarchies
// and complete-object locators of its classes and their host bases, so that a host's typeid and
// dynamic_cast find their way through a renderer or bitmap pointer; the runtime that answers those
// is the host's own, and it compares types by their decorated names, never by this table.
//
// msvcrt.dll exports the table as ??_7type_info@@6B@ on Windows, but Wine's msvcrt.dll does not
// (on neither architecture), and a DLL importing it would not load there. The platform compiler's
// later runtimes link the table into every module from a static library instead; so does this
// one. Its single slot is type_info's deleting destructor: it runs msvcrt.dll's type_info
// destructor, which releases the undecorated name that type_info::name() may have cached. The
// storage is never freed: a type_info exists only as a descriptor, in the DLL's own data, and
// nothing can create one elsewhere (its copy and construction are closed to user code).
#if defined(_M_IX86)
#define GFX_THISCALL __thiscall
#define GFX_TYPE_INFO_DESTRUCTOR "??1type_info@@UAE@XZ"
#else
#define GFX_THISCALL
#define GFX_TYPE_INFO_DESTRUCTOR "??1type_info@@UEAA@XZ"
#endif

extern "C" {

// msvcrt.dll's type_info::~type_info, a member function imported by its decorated name.
__declspec(dllimport) void GFX_THISCALL gfxTypeInfoDestroy(void* self) __asm__(GFX_TYPE_INFO_DESTRUCTOR);

// Called through the table with the object in ECX on 32-bit x86 (in RCX on x86-64) and the flags
// word after it; returns the object, as every deleting destructor does.
static void* GFX_THISCALL gfxTypeInfoDeletingDestructor(void* self, unsigned /*flags*/) {
    gfxTypeInfoDestroy(self);
    return self;
}

typedef void*(GFX_THISCALL* gfxTypeInfoSlot)(void*, unsigned);

// The table itself, under the name the compiler gives the type descriptors to point to.
extern const gfxTypeInfoSlot gfxTypeInfoTable[1] __asm__("??_7type_info@@6B@");
const gfxTypeInfoSlot gfxTypeInfoTable[1] = {gfxTypeInfoDeletingDestructor};

} // extern "C"
