// Empty until this folder's first source lands; delete it then.
