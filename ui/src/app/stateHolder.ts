// A provider of shared state with its hook; the hook used outside its
// provider throws the holder's own message.
import { createContext, useContext, type Provider } from 'react';

export interface StateHolder<T> {
  Provider: Provider<T | undefined>;
  use: () => T;
  /** The value, or undefined outside the provider (for parts that also render alone). */
  useOptional: () => T | undefined;
}

export function createStateHolder<T>(name: string, outsideMessage: string): StateHolder<T> {
  const Context = createContext<T | undefined>(undefined);
  Context.displayName = name;
  return {
    Provider: Context.Provider,
    use: () => {
      const value = useContext(Context);
      if (value === undefined) throw new Error(outsideMessage);
      return value;
    },
    useOptional: () => useContext(Context),
  };
}
