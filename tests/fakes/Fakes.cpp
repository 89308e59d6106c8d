// Fakes join this folder.
