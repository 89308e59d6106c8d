// Subsystem sources join this folder.
