// Layer entry; its sources join this folder.
