// Stand-ins for character dependences: none are left; the file stays for the
// next service another subsystem needs of the links before it is built.
