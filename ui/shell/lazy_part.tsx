// A part of the interface that the first note does not need (the editor, the views, the
// assistant), loaded from its own chunk when first drawn or when `preload` asks for it.
// Once loaded it draws at once, without a Suspense round; before that, drawing suspends
// to the nearest Suspense boundary.
import { use, type ComponentType } from "react";

export interface LazyPart<P> {
  (props: P): React.ReactNode;
  displayName?: string;
  preload: () => Promise<ComponentType<P>>;
}

export function lazyPart<P extends object>(name: string, load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const preload = () => {
    if (!pending) {
      pending = load().then((c) => (loaded = c));
      // A failed load (the chunk could not be fetched) is tried again next time.
      pending.catch(() => (pending = null));
    }
    return pending;
  };
  function Part(props: P) {
    const C = loaded ?? use(preload());
    return <C {...props} />;
  }
  Part.displayName = name;
  Part.preload = preload;
  return Part;
}
