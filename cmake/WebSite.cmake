# The static site, assembled in build/web/site/ by the target `web_site`.
