-- Which copy of the first scripts this is; build-demo.sh writes the installed copy's own.
return { name = 'host' }
